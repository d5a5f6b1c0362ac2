// A notice that screen readers say aloud when it comes, whatever has the focus, and that draws
// nothing: Qt 6.4 has no announcement of its own, and a reader on the accessibility bus speaks an
// object of the notification role the moment it shows. Each announcement shows it anew with the
// text as its name.
//
//   auto* notice = new SpokenNotice(window);
//   notice->announce(QStringLiteral("MP3地址 https://example.invalid/a.mp3"));
#pragma once

#include <QWidget>

class SpokenNotice : public QWidget {
  Q_OBJECT

 public:
  explicit SpokenNotice(QWidget* parent);

  void announce(const QString& text);
};
