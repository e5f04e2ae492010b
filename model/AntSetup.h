// One rover antenna set-up of a stop-and-go survey: the antenna height that
// holds for all times up to the set-up's own time that no earlier set-up covers.
#pragma once

#include <cstdint>

#include "model/MyObject.h"

class AntSetup : public CMyObject {
    VESTREL_DECLARE_SERIAL(AntSetup)

public:
    AntSetup() = default;
    AntSetup(int32_t week, double second, float height) : m_week(week), m_second(second), m_height(height) {}

    int32_t GetWeek() const { return m_week; }
    double GetSecond() const { return m_second; }
    float GetHeight() const { return m_height; }

    void Serialize(platform::Archive& ar) override;

private:
    int32_t m_week = 0;
    double m_second = 0.0;
    float m_height = 0.0f;  // m
};
