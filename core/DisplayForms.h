// The two process-wide display forms that every angle and time text follows.
// Set when a project is applied; read on any thread without a lock.
#pragma once

// Angle form 1: whole degrees followed by decimal minutes ("11430.5000");
// any other value: degrees, minutes and seconds separated by colons.
inline constexpr int kAnglePackedMinutes = 1;

// Time form 0: h:m:s, 1: seconds of the GPS week, 2: seconds of the day.
void SetDisplayForms(int timeForm, int angleForm);
void GetDisplayForms(int& timeForm, int& angleForm);
void ResetDisplayForms();
