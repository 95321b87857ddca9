// Controls of a window under test, found by their object names.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QObject>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvalin::test {

// The window's control with this object name; a missing one fails the test.
template <class T = QWidget> T* findControl(const QObject* window, const QString& name) {
    T* widget = window->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

// The window's button "Btn_<index>".
inline QAbstractButton* findButton(const QObject* window, int index) {
    return findControl<QAbstractButton>(window, QStringLiteral("Btn_%1").arg(index));
}

// What a screen reader is given for `object`; a failure when it is given nothing.
inline QAccessibleInterface* accessibleOf(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(face, nullptr) << object->objectName().toStdString();
    return face;
}

// The name a screen reader says for `object`.
inline QString accessibleName(QObject* object) {
    QAccessibleInterface* face = accessibleOf(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
}

} // namespace korvalin::test
