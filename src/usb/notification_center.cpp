/*
 * Keeps observers as entries of token, name and shared callable under one mutex. post copies the
 * matching callables while locked and calls them after unlocking, so an observer may add, remove
 * or post without deadlocking. An observer removed during a post still finishes that call, because
 * the copy keeps its callable alive.
 */
#include "usb/notification_center.h"

#include <algorithm>
#include <utility>

namespace korvane {

NotificationCenter& NotificationCenter::defaultCenter() {
  static auto* center = new NotificationCenter;  // never destroyed: threads may post at exit
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer) {
  std::lock_guard lock(mutex_);
  // Tokens start at 1 and only grow, so each returned token names exactly one entry.
  const Token token = nextToken_++;
  entries_.push_back({token, name, std::make_shared<Observer>(std::move(observer))});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const std::string& name, std::any object) {
  std::vector<std::shared_ptr<Observer>> observers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (e.name == name) observers.push_back(e.observer);
    }
  }
  const Notification notification{name, std::move(object)};
  for (const auto& observer : observers) (*observer)(notification);
}

}  // namespace korvane
