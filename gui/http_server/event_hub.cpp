#include "gui/http_server/event_hub.h"

#include <algorithm>

namespace {

std::string sse(const std::string& kind, const std::string& json) { return "event: " + kind + "\ndata: " + json + "\n\n"; }

}  // namespace

void event_hub::mailbox::close() {
  std::lock_guard<std::mutex> guard(lock_);
  closed_ = true;
  changed_.notify_all();
}

void event_hub::publish(const std::string& kind, const std::string& json) {
  std::vector<std::shared_ptr<mailbox>> boxes;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return;
    boxes = boxes_;
  }
  for (const auto& box : boxes) {
    std::lock_guard<std::mutex> guard(box->lock_);
    if (box->closed_) continue;
    if (box->queued_.size() >= queue_limit) {
      box->queued_.erase(box->queued_.begin());
      box->overflowed_ = true;
    }
    box->queued_.push_back({kind, json});
    box->changed_.notify_all();
  }
}

void event_hub::mark(unsigned kinds) {
  std::vector<std::shared_ptr<mailbox>> boxes;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return;
    boxes = boxes_;
  }
  for (const auto& box : boxes) {
    std::lock_guard<std::mutex> guard(box->lock_);
    box->marked_ |= kinds;
    box->changed_.notify_all();
  }
}

std::shared_ptr<event_hub::mailbox> event_hub::subscribe(const std::string& page, unsigned kinds) {
  auto box = std::make_shared<mailbox>(page);
  box->marked_ = kinds;
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_)
    box->closed_ = true;
  else
    boxes_.push_back(box);
  return box;
}

void event_hub::unsubscribe(const std::shared_ptr<mailbox>& box) {
  std::lock_guard<std::mutex> guard(lock_);
  boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
}

std::size_t event_hub::pages() const {
  std::lock_guard<std::mutex> guard(lock_);
  return boxes_.size();
}

void event_hub::close() {
  std::vector<std::shared_ptr<mailbox>> boxes;
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    boxes.swap(boxes_);
  }
  for (const auto& box : boxes) box->close();
}

std::string event_hub::next_batch(mailbox& box, std::chrono::steady_clock::time_point last_write,
                                  std::chrono::milliseconds idle, const builder& build) {
  std::vector<mailbox::event> queued;
  unsigned kinds = 0;
  bool overflowed = false;
  {
    std::unique_lock<std::mutex> guard(box.lock_);
    // Not before the page's next turn, whatever arrives meanwhile.
    box.changed_.wait_until(guard, last_write + min_gap, [&] { return box.closed_; });
    if (box.closed_) return std::string();
    const bool any = box.changed_.wait_for(
        guard, idle, [&] { return box.closed_ || !box.queued_.empty() || box.marked_ != 0 || box.overflowed_; });
    if (box.closed_) return std::string();
    if (!any) return ": keep-alive\n\n";
    queued.swap(box.queued_);
    kinds = box.marked_;
    overflowed = box.overflowed_;
    box.marked_ = 0;
    box.overflowed_ = false;
  }
  std::string text;
  if (overflowed) text += sse("resync", "{}");
  for (const mailbox::event& e : queued) text += sse(e.kind, e.json);
  if (kinds && build) text += build(box.page(), kinds);
  return text.empty() ? ": keep-alive\n\n" : text;  // "" says the stream is over
}
