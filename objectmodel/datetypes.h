// The calendar types: Date (a CalDate, packed yyyymmdd), Time (a ClockTime, packed hhmmsscc)
// and DateTime (a Date followed by a Time). A value made without a record starts at today and
// the current time of the process clock. Dates order as unsigned and times as signed packed
// numbers; a DateTime orders by date, then time, and against a Date condition by its date.
#pragma once

#include "objectmodel/flattype.h"
#include "platform/base/datetime.h"

class TwDateType final : public TwFlatType<CalDate> {
  public:
    static TwDateType* Instance();

    void Construct(void* place) const override;
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;
    void ReadConstruct(void* place, DataStream& stream) const override;
    bool Match(const void* value, uint16_t op, const TwAny& condition) const override;

  private:
    TwDateType();
};

class TwTimeType final : public TwFlatType<ClockTime> {
  public:
    static TwTimeType* Instance();

    void Construct(void* place) const override;
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;
    void ReadConstruct(void* place, DataStream& stream) const override;
    bool Match(const void* value, uint16_t op, const TwAny& condition) const override;

  private:
    TwTimeType();
};

class TwDateTimeType final : public TwFlatType<DateTime> {
  public:
    static TwDateTimeType* Instance();

    void Construct(void* place) const override;
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;
    void ReadConstruct(void* place, DataStream& stream) const override;
    bool Match(const void* value, uint16_t op, const TwAny& condition) const override;

  private:
    TwDateTimeType();
};
