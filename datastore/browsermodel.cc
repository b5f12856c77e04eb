#include "datastore/browsermodel.h"

#include <algorithm>
#include <numeric>

#include "datastore/accesslayer.h"
#include "objectmodel/datetypes.h"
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

}  // namespace

TwAccessModeRowAdapter::TwAccessModeRowAdapter(TwLiveQuery& query) : query_(query) {
    query_.SetListener(this);
}

TwAccessModeRowAdapter::~TwAccessModeRowAdapter() {
    if (query_.GetListener() == this)
        query_.SetListener(nullptr);
}

namespace {

// `index`: of AccessMode in the object's class, -1 when it has none.
bool VisibleAt(const TwObject& object, int32_t index) {
    if (index < 0)
        return true;
    TwAny mode = ValueAt(&object, index);
    const auto* bits = mode.As<uint16_t>(TwUInt16Type::Instance());
    return !bits || (*bits & (kTwAccessSeesTimes | kTwAccessSeesAll)) != 0;
}

}  // namespace

bool TwAccessModeRowAdapter::Visible(const TwObject& object) {
    return VisibleAt(object, object.GetClass()->FindProperty(u"AccessMode"));
}

void TwAccessModeRowAdapter::GetObjects(std::vector<TwObject*>& out) const {
    out.clear();
    out.reserve(query_.GetCount());
    // The objects share their class: AccessMode is looked up once, not per object.
    const TwObjectClass* last = nullptr;
    int32_t index = -1;
    for (size_t i = 0; i < query_.GetCount(); ++i) {
        TwObject* object = query_.GetObjectAt(i);
        if (!object)
            continue;
        if (object->GetClass() != last) {
            last = object->GetClass();
            index = last->FindProperty(u"AccessMode");
        }
        if (VisibleAt(*object, index))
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
    rowsCurrent_ = false;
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

// The key values of the objects of a build, one row of `width` per object. A key whose values
// are all date-times also has them side by side, compared as Compare would without reaching
// into each value's box: a sort by date does not wait on memory at every comparison.
struct TwBrowserModel::KeyTable {
    size_t width = 0;
    std::vector<TwAny> values;
    std::vector<std::vector<DateTime>> moments;  // per key; empty when not all date-times

    KeyTable(const std::vector<TwObject*>& objects, const std::vector<Key>& keys)
        : width(keys.size()), values(objects.size() * keys.size()), moments(keys.size()) {
        for (size_t i = 0; i < objects.size(); ++i)
            for (size_t key = 0; key < width; ++key)
                values[i * width + key] = ValueAt(objects[i], keys[key].index);
        for (size_t key = 0; key < width; ++key) {
            std::vector<DateTime> column;
            column.reserve(objects.size());
            for (size_t i = 0; i < objects.size(); ++i) {
                const auto* t = values[i * width + key].As<DateTime>(TwDateTimeType::Instance());
                if (!t)
                    break;
                column.push_back(*t);
            }
            if (column.size() == objects.size())
                moments[key] = std::move(column);
        }
    }
    int CompareAt(size_t a, size_t b, size_t key) const {
        if (!moments[key].empty()) {
            const DateTime& x = moments[key][a];
            const DateTime& y = moments[key][b];
            return x == y ? 0 : (x > y ? 1 : -1);
        }
        return Compare(values[a * width + key], values[b * width + key]);
    }
};

bool TwBrowserModel::Before(const KeyTable& table, size_t a, size_t b) const {
    for (size_t key = 0; key < keys_.size(); ++key) {
        const int c = table.CompareAt(a, b, key);
        if (c != 0)
            return keys_[key].ascending ? c < 0 : c > 0;
    }
    return false;
}

void TwBrowserModel::Build(const TwObject* leaving) {
    std::vector<TwObject*> objects;
    source_.GetObjects(objects);
    if (leaving)
        objects.erase(std::remove(objects.begin(), objects.end(), leaving), objects.end());
    // Every object's key values are read once, not at each of the sort's comparisons.
    const KeyTable table(objects, keys_);
    std::vector<size_t> order(objects.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Before(table, a, b); });
    rows_.clear();
    rows_.reserve(objects.size());
    rowsCurrent_ = true;
    // The grouping keys lead the key list.
    const uint16_t levels = static_cast<uint16_t>(grouping_.size());
    const size_t none = objects.size();
    size_t previous = none;
    for (size_t i : order) {
        TwObject* object = objects[i];
        // The first level whose value differs from the previous object's opens new groups.
        size_t first = 0;
        if (previous != none) {
            first = levels;
            for (size_t l = 0; l < levels; ++l) {
                if (table.CompareAt(previous, i, l) != 0) {
                    first = l;
                    break;
                }
            }
        }
        for (size_t l = first; l < levels; ++l)
            rows_.push_back({object, static_cast<uint16_t>(l + 1)});
        if (openAll_ || levels == 0)
            rows_.push_back({object, static_cast<uint16_t>(levels + 1)});
        previous = i;
    }
}

int32_t TwBrowserModel::Place(TwObject* object) {
    if (!grouping_.empty() || !rowsCurrent_) {
        // A new object can open groups: the rows are made again.
        Build();
        return FindRow(object);
    }
    if (!object || !TwAccessModeRowAdapter::Visible(*object))
        return -1;
    // Without groups every object is one row, in a stable sort of the source's order: the
    // last object goes after every row it does not sort before.
    const auto at = std::upper_bound(
        rows_.begin(), rows_.end(), object,
        [this](const TwObject* o, const Row& row) { return Before(o, row.object); });
    const auto row = static_cast<int32_t>(at - rows_.begin());
    rows_.insert(at, {object, 1});
    return row;
}

void TwBrowserModel::Rebuild() {
    complete_ = true;
    Build();
    Tell(0, rows_.size(), kTwModelRebuilt);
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

void TwBrowserModel::Tell(size_t row, size_t count, uint16_t kind) {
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
            int32_t row = -1;
            if (flag == kTwLiveInserted) {
                row = Place(object);
            } else {
                Build();
                row = FindRow(object);
            }
            if (row >= 0)
                Tell(static_cast<size_t>(row), 1,
                     flag == kTwLiveInserted ? kTwModelInserted : kTwModelChanged);
            break;
        }
        case kTwLiveAboutToRemove: {
            if (!complete_)
                break;
            const int32_t row = FindRow(object);
            if (grouping_.empty() && rowsCurrent_) {
                // Without groups the others keep their order: only this row goes.
                if (row >= 0)
                    rows_.erase(rows_.begin() + row);
            } else {
                Build(object);
            }
            if (row >= 0)
                Tell(static_cast<size_t>(row), 1, kTwModelRemoved);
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
