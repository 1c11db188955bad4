// Recording stand-ins of the herald and sign-in modules for database tests.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "herald/herald_interface.h"
#include "signin/signin_interface.h"

class recording_herald final : public herald_interface {
 public:
  void report_install() override { record("install"); }
  void report_uninstall() override { record("uninstall"); }
  void report_login(const char* user) override { record(std::string("login ") + user); }
  void report_user_action(const char* user, int mode, const char* date) override {
    record(std::string("action ") + user + " " + std::to_string(mode) + " " + date);
  }
  bool run_version_check(const char* path) override {
    record(std::string("version_check ") + path);
    return true;
  }
  void* start_aux_thread() override {
    record("aux");
    return nullptr;
  }
  void report_logout(const char* user) override { record(std::string("logout ") + user); }

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

 private:
  void record(std::string call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

// Answers get_user_info with a fixed user name (at offset 100 of the
// 204-byte record) while signed in (from construction until logout), -1
// after it; get_market from a table.
class fake_signin final : public signin {
 public:
  explicit fake_signin(std::string user) : user_(std::move(user)) {}
  bool login(const char*, const char*) override { return false; }
  int get_stock_pool(stock_entry*, unsigned) override { return 0; }
  int get_version() override { return 0; }
  int copy_stock_pool(stock_entry*, unsigned) override { return 0; }
  void logout() override { signed_in_ = false; }
  int get_user_info(user_info* out) override {
    if (!signed_in_) return -1;
    std::memcpy(reinterpret_cast<char*>(out) + 100, user_.c_str(), user_.size() + 1);
    return 0;
  }
  void sign_in_again() { signed_in_ = true; }
  unsigned md5_hex(const char*, char*, unsigned) override { return 0; }
  int get_market(int code) override { return code >= 600000 ? 2 : 1; }

 private:
  std::string user_;
  std::atomic<bool> signed_in_{true};
};
