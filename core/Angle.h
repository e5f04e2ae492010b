// Angles in radians and their degree/minute/second texts, in the display
// form that is current when a text is made or read (core/DisplayForms.h).
// Texts are UTF-8 with the marks "°" and "′"; the GBK byte pairs of those
// marks (0xA1 0xE3, 0xA1 0xE4) are read as well.
#pragma once

#include <string>

inline constexpr double kPi = 3.141592653589793;

// An angle split for texts. Parse and FromRadians keep degrees non-negative
// and carry the sign in `negative`.
struct DMS {
    int degrees = 0;
    int minutes = 0;                                // 0-59
    double seconds = 0.0;                           // arc-seconds
    int negative = 0;                               // 1: west/south or a leading minus

    // Rounded to the nearest 1e-5 arc-second.
    static DMS FromRadians(double radians);
    double ToRadians() const;
    // 1 when the text reads as an angle in the current form, else 0.
    int Parse(const char* text);
    std::string Format(int precision) const;
};

class B_L {
public:
    B_L() = default;
    virtual ~B_L() = default;

    double Value() const { return m_value; }
    void SetValue(double radians) { m_value = radians; }
    // A latitude/longitude pair given by value keeps its second member.
    void SetFromPair(double first, double second);
    // The sign comes from the degrees; d.negative is not consulted.
    void SetDMS(const DMS& d);

    // Text of the absolute value; precision -2 degrees and minutes, -1 degrees,
    // 0-4 that many decimals of the seconds (colon form) or 2-6 decimals of the
    // minutes (packed form), anything else the finest form.
    virtual std::string Format(int precision) const;

protected:
    double m_value = 0.0;                           // radians
};

class LONGITUDE : public B_L {
public:
    std::string Format(int precision) const override;   // ends in 'E' or 'W'
    // West by a letter W/w or a leading minus. An unreadable text returns 0.0
    // and keeps the stored value.
    double Parse(const char* text);
    int TryParse(const char* text);                      // 1 read, 0 not
};

class LATITUDE : public B_L {
public:
    std::string Format(int precision) const override;   // ends in 'N' or 'S'
    double Parse(const char* text);                      // south by S/s or a minus
    int TryParse(const char* text);
};

// mode 0: the absolute value; 1: negative angles wrapped into [0, 2π);
// otherwise a leading '-' for negative angles. The first character is the sign
// (a blank when there is none).
std::string FormatAngleText(double radians, int mode, int precision);

// "%3d" whole degrees, and minutes'seconds" with the hemisphere letter (N/E
// for zero), seconds to five decimals.
void DegMinSecTexts(double radians, bool latitude, std::string& degreesText,
                    std::string& minSecText);

void FormatLatLonTexts(double latitude, double longitude, std::string& latitudeText,
                       std::string& longitudeText);
