// period_mark: where the account's trading period began, in its trade
// history and its fund curve, stored beside the account files as
// "period_<user>.db" (one 16-byte record, replaced whole). It is written in
// the change that starts a period (a period's end, a reset, a new account),
// so that a period's trades are the history records appended since it
// began, whatever replay days earlier periods visited; deleting history
// records before a mark moves it back by as many.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t no_period_mark = 0xFFFFFFFFu;

#pragma pack(push, 1)
struct period_mark {
  std::uint32_t history_count = 0;                     // history records when the current period began
  std::uint32_t fund_points = 0;                       // fund-curve points then
  std::uint32_t previous_history_count = no_period_mark;  // the same for the period before; no_period_mark: none
  std::uint32_t previous_fund_points = no_period_mark;
};
#pragma pack(pop)

static_assert(sizeof(period_mark) == 16);
static_assert(offsetof(period_mark, fund_points) == 4);
static_assert(offsetof(period_mark, previous_history_count) == 8);
static_assert(offsetof(period_mark, previous_fund_points) == 12);
