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

void event_hub::publish(const std::string& kind, const std::string& json, bool latest_wins) {
  std::vector<std::shared_ptr<mailbox>> boxes;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return;
    boxes = boxes_;
  }
  for (const auto& box : boxes) {
    std::lock_guard<std::mutex> guard(box->lock_);
    if (box->closed_) continue;
    if (latest_wins) {
      auto it = std::find_if(box->latest_.begin(), box->latest_.end(), [&](const mailbox::event& e) { return e.kind == kind; });
      if (it != box->latest_.end())
        it->json = json;
      else
        box->latest_.push_back({kind, json});
    } else {
      if (box->queued_.size() >= queue_limit) {
        box->queued_.erase(box->queued_.begin());
        box->overflowed_ = true;
      }
      box->queued_.push_back({kind, json});
    }
    box->changed_.notify_all();
  }
}

std::shared_ptr<event_hub::mailbox> event_hub::subscribe() {
  auto box = std::make_shared<mailbox>();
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

std::string event_hub::next_batch(mailbox& box, std::chrono::steady_clock::time_point last_flush,
                                  std::chrono::milliseconds idle) {
  const auto earliest = last_flush + std::chrono::milliseconds(1000 / flushes_per_second);
  std::unique_lock<std::mutex> guard(box.lock_);
  // Not before the page's next turn, whatever arrives meanwhile.
  box.changed_.wait_until(guard, earliest, [&] { return box.closed_; });
  if (box.closed_) return std::string();
  const bool any = box.changed_.wait_for(guard, idle, [&] {
    return box.closed_ || !box.queued_.empty() || !box.latest_.empty() || box.overflowed_;
  });
  if (box.closed_) return std::string();
  if (!any) return ": keep-alive\n\n";
  std::string text;
  if (box.overflowed_) text += sse("resync", "{}");
  for (const mailbox::event& e : box.queued_) text += sse(e.kind, e.json);
  for (const mailbox::event& e : box.latest_) text += sse(e.kind, e.json);
  box.queued_.clear();
  box.latest_.clear();
  box.overflowed_ = false;
  return text;
}
