// TwAliveToken<T>: a counted token through which holders learn whether an object still exists
// and reach it while it does. The object keeps the token in a TwAliveAnchor member, which
// clears the token's back pointer when the object dies; holders keep a TwRef to the token.
//
//   class View : public TwJobOwner { TwAliveAnchor<TwJobOwner> alive_{this}; ... };
//   TwRef<TwAliveToken<TwJobOwner>> link = view.alive_.Token();
//   if (TwJobOwner* owner = link->Get()) owner->JobDone(job);   // null once the view is gone
#pragma once

#include "objectmodel/twref.h"

template <class T>
class TwAliveToken : public TwRefBase {
  public:
    explicit TwAliveToken(T* target) : target_(target) {}
    // The object, or null once it is gone.
    T* Get() const { return target_; }
    void Clear() { target_ = nullptr; }

  private:
    T* target_;
};

template <class T>
class TwAliveAnchor {
  public:
    explicit TwAliveAnchor(T* owner) : token_(TwMakeRef<TwAliveToken<T>>(owner)) {}
    ~TwAliveAnchor() { token_->Clear(); }
    TwAliveAnchor(const TwAliveAnchor&) = delete;
    TwAliveAnchor& operator=(const TwAliveAnchor&) = delete;

    const TwRef<TwAliveToken<T>>& Token() const { return token_; }

  private:
    TwRef<TwAliveToken<T>> token_;
};
