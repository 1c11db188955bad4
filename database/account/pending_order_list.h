// The pending orders of the account in placement order, with a count of the
// changes to which orders there are and where they stand. The matching pass
// keeps its grouping of the orders by stock while the count stands, so every
// change of the list goes through the members below, which count it.
//
// An order's code, side and limit never change once it is placed; the
// non-const operator[] is for the fields the matching rule and the fills
// update in place (cursor, fill price and moment), which are not counted.
// Guarded by orders_lock, like the rest of the account in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/order_record.h"

class pending_order_list {
 public:
  using const_iterator = std::vector<order_record>::const_iterator;

  pending_order_list& operator=(std::vector<order_record> orders) {
    orders_ = std::move(orders);
    ++changes_;
    return *this;
  }
  template <typename It>
  void assign(It first, It last) {
    orders_.assign(first, last);
    ++changes_;
  }
  void push_back(const order_record& order) {
    orders_.push_back(order);
    ++changes_;
  }
  void erase(const_iterator at) {
    orders_.erase(at);
    ++changes_;
  }
  void clear() {
    orders_.clear();
    ++changes_;
  }

  order_record& operator[](std::size_t i) { return orders_[i]; }
  const order_record& operator[](std::size_t i) const { return orders_[i]; }
  const order_record& front() const { return orders_.front(); }
  const order_record* data() const { return orders_.data(); }
  std::size_t size() const { return orders_.size(); }
  bool empty() const { return orders_.empty(); }
  const_iterator begin() const { return orders_.begin(); }
  const_iterator end() const { return orders_.end(); }
  const std::vector<order_record>& all() const { return orders_; }
  operator const std::vector<order_record>&() const { return orders_; }

  // Grows by one with every change above; never repeats while the module
  // is loaded.
  std::uint64_t changes() const { return changes_; }

 private:
  std::vector<order_record> orders_;
  std::uint64_t changes_ = 0;
};
