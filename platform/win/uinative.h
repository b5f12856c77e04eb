// The window layer's bridge to Qt: conversions and the native halves of the layer's classes.
// Included only by the window layer's own sources (and other platform/ folders that build on
// it); nothing outside platform/ sees a Qt type.
//
// Adding a control class: derive from UiWindow, pass the protected constructor a
// UiWindowNative whose `make` builds the Qt widget (connecting its signals to the window's
// handler slots) and, when the control has a text, `setText`/`getText`; then add the
// control's own operations, reaching the widget through NativeWidget(*this). uibuttons.cc and
// uitextcontrols.cc are the pattern.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/obj/zepstring.h"
#include "platform/win/uicanvas.h"
#include "platform/win/uifont.h"
#include "platform/win/uiimage.h"
#include "platform/win/uitypes.h"

class QWidget;

inline QString ToQString(const ZepString& s) {
    return QString(reinterpret_cast<const QChar*>(s.View().data()),
                   static_cast<qsizetype>(s.Length()));
}
inline ZepString FromQString(const QString& s) {
    return ZepString(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                         static_cast<size_t>(s.size())));
}
inline QColor ToQColor(UiColor c) {
    return c.none ? QColor(Qt::transparent) : QColor(c.red, c.green, c.blue);
}
inline QRect ToQRect(const UiRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}
inline UiRect FromQRect(const QRect& r) {
    return UiRect(UiPoint(r.x(), r.y()), UiSize(r.width(), r.height()));
}
QFont ToQFont(const UiFont& font);

struct UiImage::Native {
    QImage image;
};

// A canvas painting with `painter` (null: recording only) on a device of `size`; when
// `recording` is given every operation is noted there too.
UiCanvas MakePainterCanvas(QPainter* painter, UiSize size, std::vector<std::string>* recording);

// How a window class makes its native widget: called with the parent's widget (null for a
// top-level window).
// `make` is called with the parent's widget (null for a top-level window); `setText` and
// `getText`, when given, carry the window's text (a button's label, an edit field's contents),
// which is otherwise its title.
struct UiWindowNative {
    std::function<QWidget*(QWidget* parent)> make;
    std::function<void(QWidget*, const QString&)> setText;
    std::function<QString(const QWidget*)> getText;
    // When given: the widget the window's child windows are made in (a scroll area's canvas),
    // instead of the window's own widget.
    std::function<QWidget*(QWidget*)> childParent;
};
// The window's widget; null once the toolkit window is gone.
QWidget* NativeWidget(const class UiWindow& window);
