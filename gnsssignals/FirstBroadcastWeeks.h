// The first GPS week in which a satellite system's satellites could send the
// navigation message whose week field dates an ephemeris. A week field that
// names an earlier week is damaged or unset, never the week of real data:
// a Galileo week field of 0 names August 1999, twelve years before the
// first Galileo satellite flew. The readers of the program and of the
// converter library take no date from such a record.
#pragma once

namespace gnsssignals {

// Galileo counts its weeks from 1999-08-22 (GPS week 1024), but the first
// satellites to send the Galileo navigation message, the two IOV
// satellites, were launched on 2011-10-21, in GPS week 1658. (The GIOVE
// test satellites sent no message of this form.)
inline constexpr int kGalileoFirstBroadcastGpsWeek = 1658;

// BDS counts its weeks from 2006-01-01 (GPS week 1356), but its first
// satellite, Compass-M1, was launched on 2007-04-14, in GPS week 1422.
inline constexpr int kBdsFirstBroadcastGpsWeek = 1422;

}  // namespace gnsssignals
