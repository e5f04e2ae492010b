// The writer's tag in the name of a file written aside: "<host>-<process
// id>". A process id names a process only on its own machine, and a folder
// may be shared by several: a left file is removed only when the tag names
// this machine and a process of it that has ended. A name without a host
// (written before names carried one) or with another machine's stays, as
// nothing here can tell whether its writer still runs.
#pragma once

#include <string>
#include <string_view>

namespace asidetag {

// This machine's name as a tag carries it: a safe part of a file name,
// every byte but letters, digits, '.', '_' and '-' made '_'.
std::string ThisHost();

// The host name given, made safe as ThisHost makes this machine's;
// "localhost" when it is empty.
std::string HostComponent(std::string_view host);

// The tag of this process: ThisHost() + "-" + its process id.
std::string ThisProcess();

// Whether `tag` ("<host>-<process id>") names a process of this machine,
// other than this one, that no longer runs: what it left may go.
bool LeftByEndedProcessHere(std::string_view tag);

}  // namespace asidetag
