// Answering modal dialogs in tests: the dialog's exec() runs its own event
// loop, which delivers the answer once the dialog is up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

// Runs fn on the modal dialog of type T as soon as it is the active one.
// Gives up (and fails) if the dialog never comes up within a bounded number
// of event-loop turns.
template <class T> void WhenModal(std::function<void(T&)> fn, int turnsLeft = 1000)
{
    QTimer::singleShot(0, [fn, turnsLeft] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget()))
            fn(*dlg);
        else if (turnsLeft > 0)
            WhenModal<T>(fn, turnsLeft - 1);
        else
            ADD_FAILURE() << "dialog " << T::staticMetaObject.className() << " never came up";
    });
}
