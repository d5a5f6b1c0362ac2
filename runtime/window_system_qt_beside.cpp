// Work beside the window, for Qt: the busy pointer over a window and its widgets, and the hand-over
// of a finished work's `then` to the window's thread.
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include "runtime/window_system_qt.h"
#include "runtime/window_system_threads.h"

namespace {

// The pointers that a window's widgets had of their own before it turned busy (the edit boxes'
// text cursor, say), to give them back afterwards. A child of the window, found by its name.
class BusyPointer : public QObject {
 public:
  static constexpr const char* NAME = "tts-busy-pointer";

  explicit BusyPointer(QWidget* window) : QObject(window) {
    setObjectName(QLatin1String(NAME));
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
      own_.emplace_back(widget, widget->testAttribute(Qt::WA_SetCursor)
                                    ? std::optional<QCursor>(widget->cursor())
                                    : std::nullopt);
      widget->setCursor(Qt::BusyCursor);
    }
  }

  void give_back() {
    for (const auto& [widget, cursor] : own_) {
      if (widget.isNull()) continue;
      if (cursor) {
        widget->setCursor(*cursor);
      } else {
        widget->unsetCursor();
      }
    }
  }

  static BusyPointer* of(QWidget* window) {
    return dynamic_cast<BusyPointer*>(
        window->findChild<QObject*>(QLatin1String(NAME), Qt::FindDirectChildrenOnly));
  }

 private:
  std::vector<std::pair<QPointer<QWidget>, std::optional<QCursor>>> own_;
};

// Where a thread beside the window leaves its `then`: a receiver on the window's thread, a child
// of the window, so gone with it. Posting and the receiver's end take the same lock, so a post
// either reaches a living receiver (which, should it die before handling it, drops it with its
// other pending events) or finds none.
class Mailbox {
 public:
  static std::shared_ptr<Mailbox> of(QWidget* window) {
    auto mailbox = std::make_shared<Mailbox>();
    if (window != nullptr) mailbox->receiver_ = new Receiver(window, mailbox);
    return mailbox;
  }

  // From any thread.
  void post(const std::function<void()>& routine) {
    const std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    QObject* receiver = receiver_;
    QMetaObject::invokeMethod(
        receiver,
        [receiver, routine] {
          receiver->deleteLater();
          if (routine) routine();
        },
        Qt::QueuedConnection);
  }

 private:
  class Receiver : public QObject {
   public:
    Receiver(QWidget* window, std::shared_ptr<Mailbox> mailbox)
        : QObject(window), mailbox_(std::move(mailbox)) {}
    ~Receiver() override {
      const std::lock_guard lock(mailbox_->mutex_);
      mailbox_->receiver_ = nullptr;
    }

   private:
    std::shared_ptr<Mailbox> mailbox_;
  };

  std::mutex mutex_;
  QObject* receiver_ = nullptr;
};

}  // namespace

void show_busy_pointer(ControlHandle window, bool busy) {
  QWidget* widget = widget_of(window);
  if (widget == nullptr) return;
  BusyPointer* current = BusyPointer::of(widget);
  if (busy && current == nullptr) new BusyPointer(widget);
  if (!busy && current != nullptr) {
    current->give_back();
    delete current;
  }
}

void run_beside_window(ControlHandle window, std::function<void()> work,
                       std::function<void()> then) {
  const std::shared_ptr<Mailbox> mailbox = Mailbox::of(widget_of(window));
  start_beside_window_thread([mailbox, work = std::move(work), then = std::move(then)] {
    work();
    mailbox->post(then);
  });
}
