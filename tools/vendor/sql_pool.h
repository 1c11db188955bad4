// Connections to the vendor's database for the server's worker threads:
// each caller borrows one for itself and gives it back when its lease ends.
// At most `max` are open; a caller finding all of them lent waits for one.
// Connections are made when first needed, so a database that is down at
// some moment only fails the requests of that moment; a connection whose
// link broke is dropped when given back, and the next caller connects anew.
//
// Thread-safe. The pool outlives every lease.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/vendor/sql_connection.h"

class sql_pool {
 public:
  using opener = std::function<std::unique_ptr<sql_connection>(std::string* error)>;

  sql_pool(opener open, std::size_t max) : open_(std::move(open)), max_(max < 1 ? 1 : max) {}

  class lease {
   public:
    lease() = default;
    lease(sql_pool* pool, std::unique_ptr<sql_connection> c) : pool_(pool), c_(std::move(c)) {}
    lease(lease&& other) noexcept = default;
    lease& operator=(lease&& other) noexcept;
    ~lease() { give_back(); }

    explicit operator bool() const { return c_ != nullptr; }
    sql_connection& operator*() const { return *c_; }
    sql_connection* operator->() const { return c_.get(); }

   private:
    void give_back();
    sql_pool* pool_ = nullptr;
    std::unique_ptr<sql_connection> c_;
  };

  // A connection for the caller alone; an empty lease, with the reason in
  // `error`, when none can be made.
  lease take(std::string* error);

 private:
  void put_back(std::unique_ptr<sql_connection> c);

  opener open_;
  const std::size_t max_;
  std::mutex lock_;  // guards idle_ and open_count_
  std::condition_variable returned_;
  std::vector<std::unique_ptr<sql_connection>> idle_;
  std::size_t open_count_ = 0;  // lent and idle
};
