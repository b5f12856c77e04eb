#include "datastore/browsermodel.h"

#include <algorithm>

#include "datastore/accesslayer.h"
#include "objectmodel/twobjectclass.h"
#include "options/browserconfig.h"

namespace {

TwAny ValueAt(const TwObject* object, int32_t index) {
    TwAny value;
    if (object && index >= 0)
        object->GetPropertyAt(index, value);
    return value.UnwrapOptional();
}

// -1, 0 or 1; an empty value comes first.
int Compare(const TwAny& a, const TwAny& b) {
    if (!a.HasValue() || !b.HasValue())
        return a.HasValue() ? 1 : (b.HasValue() ? -1 : 0);
    if (a.Equals(b))
        return 0;
    if (a.GetType() != b.GetType())
        return a.GetType() < b.GetType() ? -1 : 1;
    return a.GetType()->Match(a.GetValue(), kTwOpGreater, b) ? 1 : -1;
}

uint16_t Clamp16(size_t n) {
    return static_cast<uint16_t>(std::min<size_t>(n, UINT16_MAX));
}

}  // namespace

TwAccessModeRowAdapter::TwAccessModeRowAdapter(TwLiveQuery& query) : query_(query) {
    query_.SetListener(this);
}

TwAccessModeRowAdapter::~TwAccessModeRowAdapter() {
    if (query_.GetListener() == this)
        query_.SetListener(nullptr);
}

void TwAccessModeRowAdapter::GetObjects(std::vector<TwObject*>& out) const {
    out.clear();
    for (size_t i = 0; i < query_.GetCount(); ++i) {
        TwObject* object = query_.GetObjectAt(i);
        if (!object)
            continue;
        const int32_t index = object->GetClass()->FindProperty(u"AccessMode");
        if (index >= 0) {
            TwAny mode = ValueAt(object, index);
            const auto* bits = mode.As<uint16_t>(TwUInt16Type::Instance());
            if (bits && (*bits & (kTwAccessSeesTimes | kTwAccessSeesAll)) == 0)
                continue;
        }
        out.push_back(object);
    }
}

void TwAccessModeRowAdapter::Notify(TwLiveQuery*, TwObject* object, uint16_t flag) {
    if (model_)
        model_->SourceChanged(object, flag);
}

TwBrowserModel::TwBrowserModel(TwAccessModeRowAdapter& source, const TwObjectClass& recordClass)
    : source_(source), class_(recordClass) {}

void TwBrowserModel::SetKeys(std::vector<Key>& keys, const TwSequence& infos) {
    keys.clear();
    for (size_t i = 0; i < infos.GetLength(); ++i) {
        const auto& info = infos.At<TwSortInfo>(i);
        const int32_t index = class_.FindProperty(info.Field);
        if (index >= 0)
            keys.push_back({info.Field, index, info.Ascending != 0});
    }
    keys_ = grouping_;
    keys_.insert(keys_.end(), sorting_.begin(), sorting_.end());
}

void TwBrowserModel::SetSorting(const TwSequence& keys) {
    SetKeys(sorting_, keys);
}

void TwBrowserModel::SetGrouping(const TwSequence& keys) {
    SetKeys(grouping_, keys);
}

bool TwBrowserModel::Before(const TwObject* a, const TwObject* b) const {
    for (const Key& key : keys_) {
        const int c = Compare(ValueAt(a, key.index), ValueAt(b, key.index));
        if (c != 0)
            return key.ascending ? c < 0 : c > 0;
    }
    return false;
}

void TwBrowserModel::Build(const TwObject* leaving) {
    std::vector<TwObject*> objects;
    source_.GetObjects(objects);
    if (leaving)
        objects.erase(std::remove(objects.begin(), objects.end(), leaving), objects.end());
    std::stable_sort(objects.begin(), objects.end(),
                     [this](const TwObject* a, const TwObject* b) { return Before(a, b); });
    rows_.clear();
    const uint16_t levels = static_cast<uint16_t>(grouping_.size());
    const TwObject* previous = nullptr;
    for (TwObject* object : objects) {
        // The first level whose value differs from the previous object's opens new groups.
        size_t first = 0;
        if (previous) {
            first = levels;
            for (size_t l = 0; l < levels; ++l) {
                if (Compare(ValueAt(previous, grouping_[l].index),
                            ValueAt(object, grouping_[l].index)) != 0) {
                    first = l;
                    break;
                }
            }
        }
        for (size_t l = first; l < levels; ++l)
            rows_.push_back({object, static_cast<uint16_t>(l + 1)});
        if (openAll_ || levels == 0)
            rows_.push_back({object, static_cast<uint16_t>(levels + 1)});
        previous = object;
    }
}

void TwBrowserModel::Rebuild() {
    complete_ = true;
    Build();
    Tell(0, Clamp16(rows_.size()), kTwModelRebuilt);
}

int32_t TwBrowserModel::FindRow(const TwObject* object) const {
    const uint16_t depth = static_cast<uint16_t>(grouping_.size() + 1);
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].object == object && rows_[i].depth == depth)
            return static_cast<int32_t>(i);
    return -1;
}

TwAny TwBrowserModel::GetKeyValue(size_t row, size_t key) const {
    if (row >= rows_.size() || key >= keys_.size())
        return TwAny();
    return ValueAt(rows_[row].object, keys_[key].index);
}

void TwBrowserModel::AddListener(TwBrowserModelListener* listener) {
    listeners_.push_back(listener);
}

void TwBrowserModel::RemoveListener(TwBrowserModelListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void TwBrowserModel::Tell(uint16_t row, uint16_t count, uint16_t kind) {
    const std::vector<TwBrowserModelListener*> snapshot = listeners_;
    for (TwBrowserModelListener* l : snapshot)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
            l->OnModelChanged(row, count, kind);
}

void TwBrowserModel::SourceChanged(TwObject* object, uint16_t flag) {
    switch (flag) {
        case kTwLiveInserted:
        case kTwLiveChanged: {
            // The objects of a first answer are sorted once, when it is complete.
            if (!complete_)
                break;
            Build();
            const int32_t row = FindRow(object);
            if (row >= 0)
                Tell(Clamp16(static_cast<size_t>(row)), 1,
                     flag == kTwLiveInserted ? kTwModelInserted : kTwModelChanged);
            break;
        }
        case kTwLiveAboutToRemove: {
            if (!complete_)
                break;
            const int32_t row = FindRow(object);
            Build(object);
            if (row >= 0)
                Tell(Clamp16(static_cast<size_t>(row)), 1, kTwModelRemoved);
            break;
        }
        case kTwLiveCleared:
            complete_ = false;
            rows_.clear();
            Tell(0, 0, kTwModelCleared);
            break;
        case kTwLiveAnswerComplete:
            Rebuild();
            break;
        default:
            break;
    }
}
