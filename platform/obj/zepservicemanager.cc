/*
 * Maps service names to factories and keeps the process-wide manager behind a lock. A request goes
 * from the manager to the factory found under the name, and from there to the function the factory
 * wraps. The manager, each factory and the global slot have separate mutexes, and the manager's is
 * released before a factory runs.
 */
#include "platform/obj/zepservicemanager.h"

#include <map>

namespace {

class FunctionFactory final : public ZepServiceFactory {
  public:
    FunctionFactory(ZepString name, std::function<ZepRef<ZepInterface>()> create, bool single)
        : name_(std::move(name)), create_(std::move(create)), single_(single) {}

    ZepString GetServiceName() const override { return name_; }
    ZepRef<ZepInterface> CreateInstance() override {
        // Calling an empty std::function would throw, so it answers null instead.
        if (!create_)
            return nullptr;
        if (!single_)
            return create_();
        // Held while create_ runs, so simultaneous first requests still make one instance. create_
        // must not ask this same factory for its instance, as std::mutex is not recursive. A null
        // result is not kept, and the next request tries again.
        std::lock_guard lock(mutex_);
        if (!instance_)
            instance_ = create_();
        return instance_;
    }

  private:
    ZepString name_;
    std::function<ZepRef<ZepInterface>()> create_;
    bool single_;
    std::mutex mutex_;
    ZepRef<ZepInterface> instance_;
};

class DefaultServiceManager final : public ZepServiceManager {
  public:
    void RegisterFactory(const ZepString& serviceName, ZepRef<ZepServiceFactory> factory) override {
        std::lock_guard lock(mutex_);
        factories_[serviceName.ToUtf8()] = std::move(factory);
    }
    // The answer is a counted reference, so the factory stays alive for the caller even if another
    // registration replaces it meanwhile.
    ZepRef<ZepServiceFactory> FindFactory(const ZepString& serviceName) override {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(serviceName.ToUtf8());
        return it == factories_.end() ? nullptr : it->second;
    }
    ZepRef<ZepInterface> CreateInstance(const ZepString& serviceName) override {
        // Outside the lock: a factory may ask the manager for other services.
        ZepRef<ZepServiceFactory> factory = FindFactory(serviceName);
        return factory ? factory->CreateInstance() : nullptr;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, ZepRef<ZepServiceFactory>> factories_;
};

struct Global {
    std::mutex mutex;
    ZepRef<ZepServiceManager> manager;
};

// A local static is built on first use, so the slot is ready even when called during the start-up
// of other globals.
Global& TheGlobal() {
    static Global global;
    return global;
}

}  // namespace

namespace pobj {

ZepRef<ZepServiceManager> GlobalServiceManager() {
    std::lock_guard lock(TheGlobal().mutex);
    return TheGlobal().manager;
}

void SetGlobalServiceManager(ZepRef<ZepServiceManager> manager) {
    std::lock_guard lock(TheGlobal().mutex);
    TheGlobal().manager = std::move(manager);
}

ZepRef<ZepServiceManager> CreateDefaultServiceManager() {
    // Test and creation share one lock, so two callers cannot each make a manager. After the slot
    // has been set to null, this makes a new one.
    std::lock_guard lock(TheGlobal().mutex);
    if (!TheGlobal().manager)
        TheGlobal().manager = ZepRef<DefaultServiceManager>::Make();
    return TheGlobal().manager;
}

ZepRef<ZepServiceFactory> CreateServiceFactory(const ZepString& serviceName,
                                               std::function<ZepRef<ZepInterface>()> create) {
    return ZepRef<FunctionFactory>::Make(serviceName, std::move(create), false);
}

// Only makes the factory; the caller still has to pass it to RegisterFactory for the name to be
// found.
ZepRef<ZepServiceFactory> RegisterSingleton(const ZepString& serviceName,
                                            std::function<ZepRef<ZepInterface>()> create) {
    return ZepRef<FunctionFactory>::Make(serviceName, std::move(create), true);
}

}  // namespace pobj
