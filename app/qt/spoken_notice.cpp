#include "app/qt/spoken_notice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* notificationInterface(const QString& className, QObject* object) {
  auto* notice = qobject_cast<SpokenNotice*>(object);
  if (notice == nullptr || className != QLatin1String("SpokenNotice")) return nullptr;
  return new QAccessibleWidget(notice, QAccessible::Notification);
}

}  // namespace

SpokenNotice::SpokenNotice(QWidget* parent) : QWidget(parent) {
  static const bool installed = (QAccessible::installFactory(notificationInterface), true);
  (void)installed;
  // Shown but without a pixel: the window looks the same with it or without it.
  setFixedSize(0, 0);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void SpokenNotice::announce(const QString& text) {
  hide();
  setAccessibleName(text);
  show();
}
