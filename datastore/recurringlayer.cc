/*
 * Rewrites a change made to one occurrence of a recurring event into changes of the stored series.
 * Update first puts the given dates in order, then moves the rules along with the start, and at
 * last either changes the series or inserts a second event and ends the first. The values are
 * edited in place and each step reads what the earlier ones left, so the steps cannot be reordered
 * freely.
 */
#include "datastore/recurringlayer.h"

#include "datastore/occurrenceid.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/items/event.h"
#include "objectmodel/recurrence/twrecurrency.h"

namespace {

// Searches from the end, so the last entry wins when a name occurs twice.
TwPropertyValue* FindEntry(TwSequence& values, const char16_t* name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == name)
            return &entry;
    }
    return nullptr;
}

const DateTime* DateOf(const TwPropertyValue* entry) {
    return entry ? entry->Value.As<DateTime>(TwDateTimeType::Instance()) : nullptr;
}

void RemoveAll(TwSequence& values, const char16_t* name) {
    // Runs backwards so that removing an entry does not make the loop skip the one after it;
    // duplicates go too.
    for (size_t i = values.GetLength(); i-- > 0;) {
        if (values.At<TwPropertyValue>(i).PropertyName == name)
            values.Remove(i);
    }
}

void AddDate(TwSequence& values, const char16_t* name, const DateTime& t) {
    TwAny value;
    TwAnyFromDateTime(value, t);
    TwAddPropertyValue(values, name, value);
}

// A sum below zero gives back t unshifted: second 100 shifted by -200 stays 100.
DateTime Shift(const DateTime& t, int64_t seconds) {
    const int64_t total = t.TotalSeconds() + seconds;
    return total < 0 ? t : DateTime::FromTotalSeconds(total);
}

// The rules of a Recurrencies value for changing; null when it holds something else.
TwSequence* RulesOf(TwAny& value) {
    const TwType* rulesType = TwEvent::RecurrencyClass()->GetSequenceType();
    return value.GetType() == rulesType ? static_cast<TwSequence*>(value.MakeUnique()) : nullptr;
}

void SetRuleEndDate(TwRecurrency& rule, CalDate date) {
    rule.EndDate.Set(&date);
}

}  // namespace

bool TwRecurringLayer::Remove(const ZepString& id, TwObject* object) {
    ZepString uid;
    TwSplitOccurrenceId(id, uid, nullptr);
    return inner_.Remove(uid, object);
}

bool TwRecurringLayer::Update(const ZepString& id, TwObject* object, TwSequence& values) {
    // An object that is no event has no occurrences, so its id and values go down unchanged.
    auto* event = dynamic_cast<TwEvent*>(object);
    if (!event)
        return inner_.Update(id, object, values);

    // The series' dates as the viewer sees them.
    TwSequence current(TwPropertyValue::StaticClass());
    {
        TwSequence names(TwPropertyName::StaticClass());
        for (const char16_t* name : {u"StartDate", u"EndDate"}) {
            auto* entry = static_cast<TwPropertyName*>(names.InsertNew(names.GetLength()));
            entry->PropertyName = name;
        }
        inner_.Prepare(names);
        inner_.GetValues(event, &names, current);
    }
    const DateTime* shownStart = DateOf(FindEntry(current, u"StartDate"));
    const DateTime* shownEnd = DateOf(FindEntry(current, u"EndDate"));

    // 1. An end before the start is raised to it, a start after the end lowered to it.
    TwPropertyValue* newStart = FindEntry(values, u"StartDate");
    TwPropertyValue* newEnd = FindEntry(values, u"EndDate");
    const DateTime* startValue = DateOf(newStart);
    const DateTime* endValue = DateOf(newEnd);
    const DateTime* start = startValue ? startValue : shownStart;
    const DateTime* end = endValue ? endValue : shownEnd;
    // The end is tested first, so when both dates are given in the wrong order the end gives way:
    // 10:00 to 09:00 becomes 10:00 to 10:00.
    if (endValue && start && *endValue < *start) {
        TwAnyFromDateTime(newEnd->Value, *start);
    } else if (startValue && end && *startValue > *end) {
        TwAnyFromDateTime(newStart->Value, *end);
    }
    // Read again, because setting a value above may have replaced the date these pointers led to.
    startValue = DateOf(newStart);
    endValue = DateOf(newEnd);

    // 2. A plain event changes as it is.
    if (event->Recurrencies.IsEmpty() || !shownStart || !shownEnd)
        return inner_.Update(id, object, values);

    // 3. The series, its rules, the occurrence changed and where it goes.
    const DateTime seriesStart = *shownStart;
    const DateTime seriesEnd = *shownEnd;
    ZepString seriesUid;
    DateTime occurrence = seriesStart;  // an id that names no occurrence names the first one
    TwSplitOccurrenceId(id, seriesUid, &occurrence);
    // Without a new start the occurrence stays where it is, which makes step 4 do nothing.
    const DateTime moved = startValue ? *startValue : occurrence;

    // 4. Rules follow a moved start.
    if (moved != occurrence) {
        TwPropertyValue* given = FindEntry(values, u"Recurrencies");
        // Stays null when Recurrencies was sent with another type; such a value is neither moved
        // nor replaced by the event's own rules.
        TwSequence* rules = given ? RulesOf(given->Value) : nullptr;
        if (rules) {
            for (size_t i = rules->GetLength(); i-- > 0;)
                static_cast<TwRecurrency*>(rules->Get(i))
                    ->MoveStartDate(occurrence.date, moved.date);
        } else if (!given) {
            // The change brings no rules, so the event's are moved and added to it; the new start
            // and the rules that fit it then reach the inner layer in one Update.
            TwSequence copy = event->Recurrencies;
            for (size_t i = copy.GetLength(); i-- > 0;)
                static_cast<TwRecurrency*>(copy.Get(i))->MoveStartDate(occurrence.date, moved.date);
            TwAddPropertyValue(values, u"Recurrencies",
                               TwAny(&copy, TwEvent::RecurrencyClass()->GetSequenceType()));
            inner_.PrepareValues(values);
        }
    }

    // 5. The first occurrence stands for the series.
    if (occurrence == seriesStart)
        return inner_.Update(seriesUid, object, values);

    // 6. A later occurrence that keeps its dates changes the series too.
    const DateTime oldEnd =
        Shift(occurrence, seriesEnd.TotalSeconds() - seriesStart.TotalSeconds());
    // oldEnd is the end the occurrence has now, found from the length of the series: 09:00 to
    // 10:00 is 3600 seconds, so an occurrence on 9 December at 09:00 ends at 10:00 that day.
    // Comparing with it tells a real change from dates that were merely sent back.
    const DateTime newEndTime = endValue ? *endValue : oldEnd;
    // These dates belong to the occurrence. Left in, they would move the start of the whole series
    // to, say, 9 December.
    RemoveAll(values, u"StartDate");
    RemoveAll(values, u"EndDate");
    if (moved == occurrence && newEndTime == oldEnd)
        return inner_.Update(seriesUid, object, values);

    // 7. Otherwise the series splits at the occurrence.
    TwSequence copy(TwPropertyValue::StaticClass());
    event->GetValues(copy);
    // The copy becomes an event of its own and must not carry the identity of the old series.
    RemoveAll(copy, u"Uid");
    RemoveAll(copy, u"LastModified");  // the new series is new
    // Inserted before the old series is shortened: if this fails, the stored series still has its
    // later occurrences.
    TwObject* split = inner_.Insert(copy);
    if (!split)
        return false;
    // A Uid among the values would name the old series, while the new event has to keep its own.
    RemoveAll(values, u"Uid");
    AddDate(values, u"StartDate", moved);
    AddDate(values, u"EndDate", newEndTime);
    inner_.PrepareValues(values);
    inner_.Update(static_cast<TwEvent*>(split)->Uid, split, values);

    TwSequence rules = event->Recurrencies;
    // Ends at the occurrence's old date, not where it moved to: for an occurrence on 9 December
    // the rules stop on 8 December.
    for (size_t i = rules.GetLength(); i-- > 0;)
        SetRuleEndDate(*static_cast<TwRecurrency*>(rules.Get(i)), occurrence.date - 1);
    // Holds the shortened rules alone, so a new title or other change lands on the new event and
    // the earlier occurrences keep theirs.
    TwSequence ending(TwPropertyValue::StaticClass());
    TwAddPropertyValue(ending, u"Recurrencies",
                       TwAny(&rules, TwEvent::RecurrencyClass()->GetSequenceType()));
    inner_.PrepareValues(ending);
    return inner_.Update(seriesUid, object, ending);
}

// The storage container and the time zone go unused; the layer needs just the client layer it
// wraps.
TwRecurringLayerFactory TwRecurringLayers() {
    return [](TwContainer& clientLayer, TwStorageContainer&,
              const TwTimeZone*) -> std::unique_ptr<TwContainer> {
        return std::make_unique<TwRecurringLayer>(clientLayer);
    };
}
