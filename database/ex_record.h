// ex_record: one corporate action (price adjustment) of an ex file, 24
// bytes. The order of the records in a file carries no meaning.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/date_stamp.h"

// Operations of an ex_record; the operand is yuan for add and subtract,
// a factor for multiply and divide.
enum ex_operation : std::int32_t {
  EX_ADD = 0,
  EX_SUBTRACT = 1,
  EX_MULTIPLY = 2,
  EX_DIVIDE = 3,
};

#pragma pack(push, 1)
struct ex_record {
  date_stamp date;  // time fields zero
  std::uint8_t reserved1[2];
  std::int32_t operation;  // ex_operation
  std::uint8_t reserved2[4];
  double operand;
};
#pragma pack(pop)

static_assert(sizeof(ex_record) == 24);
static_assert(offsetof(ex_record, date) == 0);
static_assert(offsetof(ex_record, reserved1) == 6);
static_assert(offsetof(ex_record, operation) == 8);
static_assert(offsetof(ex_record, reserved2) == 12);
static_assert(offsetof(ex_record, operand) == 16);
static_assert(sizeof(double) == 8);
