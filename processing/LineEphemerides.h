// A worker that solves or analyses a line reads its two observation files'
// ephemerides, and the date an undated file takes from them; the windows
// show that date and the navigation files that gave nothing. The thread
// that owns the project loads them before the worker starts, so that the
// worker only reads what the files hold.
#pragma once

class CMyLine;

// Loads the ephemerides of the line's observation files that are not
// loaded yet (a change of navigation files unloads them).
void LoadLineEphemerides(const CMyLine& line);
