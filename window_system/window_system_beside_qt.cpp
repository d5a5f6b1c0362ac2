// Work beside the window, for Qt: the busy pointer over a window and its widgets, and the hand-over
// of a finished work's `then` to the window's thread.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "window_system/window_system_qt.h"
#include "window_system/window_system_threads.h"

namespace {

// The pointers that a window's widgets had of their own before it turned busy (the edit boxes'
// text cursor, say), to give them back afterwards. The window's other widgets show its pointer.
// A child of the window, found by its name.
class BusyPointer : public QObject {
 public:
  static constexpr const char* NAME = "tts-busy-pointer";

  explicit BusyPointer(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QLatin1String(NAME));
    window->setCursor(Qt::BusyCursor);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      if (!widget->testAttribute(Qt::WA_SetCursor)) continue;
      own_.emplace_back(widget, widget->cursor());
      widget->setCursor(Qt::BusyCursor);
    }
  }

  void give_back() {
    window_->unsetCursor();
    for (const auto& [widget, cursor] : own_) {
      if (!widget.isNull()) widget->setCursor(cursor);
    }
  }

  static BusyPointer* of(QWidget* window) {
    return dynamic_cast<BusyPointer*>(
        window->findChild<QObject*>(QLatin1String(NAME), Qt::FindDirectChildrenOnly));
  }

 private:
  QWidget* window_;
  std::vector<std::pair<QPointer<QWidget>, QCursor>> own_;
};

// Where threads beside the window leave their `then`: a queue, and a receiver on the window's
// thread, a child of the window (found by its name, made on first use), so gone with it. Each post
// adds one routine to the queue and one event to the receiver, and each event runs the oldest
// routine. Posting and the receiver's end take the same lock, so a post either reaches a living
// receiver or finds none; a receiver that dies drops the routines it has not run.
//
// The routines travel through the queue under our lock, not inside Qt's event: so everything the
// posting thread did before the post (the work's results, most often) is ordered before the
// routine by a lock that a thread checker sees. Qt's own lock, in a library built without the
// checker, it cannot see.
class Mailbox {
 public:
  // The window's mailbox; one that takes nothing for no window.
  static std::shared_ptr<Mailbox> of(QWidget* window) {
    if (window == nullptr) return std::make_shared<Mailbox>();
    if (auto* receiver = dynamic_cast<Receiver*>(window->findChild<QObject*>(
            QLatin1String(Receiver::NAME), Qt::FindDirectChildrenOnly))) {
      return receiver->mailbox();
    }
    auto mailbox = std::make_shared<Mailbox>();
    mailbox->receiver_ = new Receiver(window, mailbox);
    return mailbox;
  }

  // From any thread.
  void post(const std::function<void()>& routine) {
    const std::lock_guard lock(mutex_);
    if (receiver_ == nullptr || !routine) return;
    routines_.push_back(routine);
    QCoreApplication::postEvent(receiver_, new QEvent(QEvent::User));
  }

 private:
  class Receiver : public QObject {
   public:
    static constexpr const char* NAME = "tts-mailbox";

    Receiver(QWidget* window, std::shared_ptr<Mailbox> mailbox)
        : QObject(window), mailbox_(std::move(mailbox)) {
      setObjectName(QLatin1String(NAME));
    }
    ~Receiver() override {
      // Destroyed after the lock is let go: a routine's captures may do anything as they go.
      std::deque<std::function<void()>> unrun;
      {
        const std::lock_guard lock(mailbox_->mutex_);
        mailbox_->receiver_ = nullptr;
        unrun.swap(mailbox_->routines_);
      }
    }

    const std::shared_ptr<Mailbox>& mailbox() const { return mailbox_; }

   protected:
    // The event itself is not read: it was made on the posting thread.
    void customEvent(QEvent* /*event*/) override { mailbox_->run_oldest(); }

   private:
    std::shared_ptr<Mailbox> mailbox_;
  };

  void run_oldest() {
    std::function<void()> routine;
    {
      const std::lock_guard lock(mutex_);
      if (routines_.empty()) return;
      routine = std::move(routines_.front());
      routines_.pop_front();
    }
    routine();
  }

  std::mutex mutex_;
  QObject* receiver_ = nullptr;
  std::deque<std::function<void()>> routines_;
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
