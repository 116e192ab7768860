// A delegate held weakly: when the delegate is a QObject, its destruction clears the reference;
// other delegates must be cleared by their owner before they die. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

template <class Interface> class WeakDelegate {
  public:
    void set(Interface* delegate) {
        _delegate = delegate;
        _guard = dynamic_cast<QObject*>(delegate);
        _guarded = _guard != nullptr;
    }
    Interface* get() const {
        if (_guarded && !_guard) return nullptr;
        return _delegate;
    }

  private:
    Interface* _delegate = nullptr;
    QPointer<QObject> _guard;
    bool _guarded = false;
};
