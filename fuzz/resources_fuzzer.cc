// Feeds outside resource bytes to every reader of them. The first byte picks the reader:
//   0: a whole resource module, then every record of it as a control tree, string, menu,
//      message box and string list;
//   1: one control record (header included), built through the creator registry;
//   2: one menu record.
// Every reader must either succeed or refuse with ResourceError: never crash, hang or read
// past the input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/kelstringlist.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uimessagebox.h"
#include "platform/win/uipopupmenu.h"

namespace {

// A leaf that reads the common part; a container whose own part is a count of nested records.
class FuzzLeaf : public KelControl {
  public:
    FuzzLeaf(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
             bool read)
        : KelControl(parent, list, owner, WithClass(id, 410)) {
        // With read false the constructor leaves the resource alone and makes a bare control.
        if (read) {
            ReadResource(list, owner, id);
            ReleaseResource();
        }
    }
    ZepString GetClassName() const override { return ZepString(u"FuzzLeaf"); }
};

class FuzzBox : public KelControl {
  public:
    FuzzBox(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
            bool read)
        : KelControl(parent, list, owner, WithClass(id, 420)) {
        if (!read)
            return;
        ReadResource(list, owner, id);
        ResourceReader in(*Resource());
        uint16_t count = in.Word(0);
        size_t offset = 2;
        // Records lie back to back after the count word. Bytes 02 00 announce two; if each is 12
        // bytes long, they start at offsets 2 and 14, and the loop ends with offset at 26.
        for (uint16_t i = 0; i < count; ++i) {
            auto nested = in.Nested(offset);
            // A box builds its children inside its own constructor, so the input decides how deep
            // the calls go. A help key longer than 4096 stops the descent with a ResourceError,
            // which ReadControl catches.
            if (GetHelpKey().Length() > 4096)
                throw ResourceError("too deep");
            uint16_t type = static_cast<uint16_t>(nested[2] | (nested[3] << 8));
            // A null child is left out of children_, but offset still moves past its record, so
            // the next one is found in its place.
            if (auto child = KelCreatorRegistry::Create(this, list, owner,
                                                        ResourceId::Nested(nested, type), true))
                children_.push_back(std::move(child));
            offset += nested.size();
        }
        // Steps over the count word and the nested records together, before the resource is
        // released; a count of 0 moves it by 2.
        Resource()->Advance(offset);
        ReleaseResource();
    }
    ~FuzzBox() override {
        // Children go last to first, an order that std::vector's own destructor does not promise.
        // If the constructor throws, this destructor does not run and the vector frees what was
        // built so far.
        while (!children_.empty())
            children_.pop_back();
    }
    ZepString GetClassName() const override { return ZepString(u"FuzzBox"); }
    // The cast loses nothing: the count read from the record is a 16-bit word, so there are at
    // most 65535 children.
    uint16_t GetChildCount() const override { return static_cast<uint16_t>(children_.size()); }
    KelControl* GetChild(uint16_t i) const override {
        return i < children_.size() ? children_[i].get() : nullptr;
    }

  private:
    std::vector<std::unique_ptr<KelControl>> children_;
};

// Gives both classes a creator of one signature, whose address the registry can hold.
template <class T>
std::unique_ptr<KelControl> Make(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                                 const ResourceId& id, bool read) {
    return std::make_unique<T>(parent, list, owner, id, read);
}

void Setup() {
    // The fuzzer calls the entry point many times in one process; the static initializer registers
    // the creators on the first call only.
    static const bool done = [] {
        // The final 0 keeps a platform already chosen in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        KelCreatorRegistry::Register(400, &Make<FuzzLeaf>);
        KelCreatorRegistry::Register(410, &Make<FuzzLeaf>);
        KelCreatorRegistry::Register(420, &Make<FuzzBox>);
        return true;
    }();
    (void)done;
}

void ReadControl(const ResourceId& id) {
    // Declared outside the try block so that it outlives the controls, which are given its
    // address.
    KelControlList list;
    try {
        auto control = KelCreatorRegistry::Create(nullptr, &list, nullptr, id, true);
        if (control) {
            // The results are dropped: these calls are here to walk the finished tree and bring
            // out faults.
            for (size_t i = 0; i < list.Count(); ++i)
                list.At(i)->GetHelpKey();
            control->FindDescendant(u"x");
        }
    } catch (const ResourceError&) {
    }
}

void ReadMenu(std::span<const uint8_t> record) {
    try {
        UiPopupMenu::FromRecord(record);
    } catch (const ResourceError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000)
        return 0;
    Setup();
    // A view into the fuzzer's buffer, not a copy; an input of one byte leaves it empty.
    std::span<const uint8_t> input(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            std::unique_ptr<ResourceManager> module;
            try {
                module = ResourceManager::FromBytes(
                    "fuzz", std::vector<uint8_t>(input.begin(), input.end()));
            } catch (const ResourceError&) {
                // A refused module is a normal outcome, so the run ends as a success.
                return 0;
            }
            for (uint16_t type : {uint16_t(400), uint16_t(410), uint16_t(420)}) {
                for (uint16_t number = 0; number < 8; ++number) {
                    // The module stays alive until the case ends, longer than the controls that
                    // ReadControl builds from it.
                    if (module->Has(type, number))
                        ReadControl(ResourceId(number, type, module.get()));
                }
            }
            for (uint16_t number = 0; number < 8; ++number) {
                // These three readers run outside any try block, unlike the string list below: a
                // ResourceError leaving one of them would end the process, so they must cope with
                // absent or malformed records themselves.
                module->GetString(number);
                UiMessageBox(nullptr, *module, number);
                UiPopupMenu menu(*module, number);
                try {
                    KelStringListResource(ResourceId(number, 500, module.get()));
                } catch (const ResourceError&) {
                }
            }
            break;
        }
        case 1:
            // The type sits in bytes 2 and 3, low byte first: 9A 01 gives 410, a leaf. A shorter
            // input has no type to read and is passed over.
            if (input.size() >= 4) {
                uint16_t type = static_cast<uint16_t>(input[2] | (input[3] << 8));
                ReadControl(ResourceId::Nested(input, type));
            }
            break;
        case 2:
            ReadMenu(input);
            break;
    }
    return 0;
}
