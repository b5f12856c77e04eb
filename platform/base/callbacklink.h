// CallbackLink: an object pointer and a function taking that object and one argument. Platform
// timers, controls, posted events and engines call the program through it; an empty link is
// simply not called.
//
//   class View { public: long OnTimer(void* timer); };
//   CallbackLink link = CallbackLink::To<View, &View::OnTimer>(&view);
//   link.Call(&timer);    // view.OnTimer(&timer)
#pragma once

struct CallbackLink {
    using Function = long (*)(void* object, void* argument);

    void* object = nullptr;
    Function function = nullptr;

    bool IsSet() const { return function != nullptr; }
    // The function's answer, 0 for an empty link.
    long Call(void* argument) const { return function ? function(object, argument) : 0; }

    // A link to a member function `long T::Method(void*)` of `target`.
    template <class T, long (T::*Method)(void*)>
    static CallbackLink To(T* target) {
        return CallbackLink{target, [](void* self, void* argument) -> long {
                                return (static_cast<T*>(self)->*Method)(argument);
                            }};
    }

    friend bool operator==(const CallbackLink&, const CallbackLink&) = default;
};
