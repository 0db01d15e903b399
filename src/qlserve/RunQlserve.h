// qlserve's command line and its run: reads the configuration, opens the dictionaries, listens
// and serves until SIGTERM or SIGINT. The man page qlserve(1) says everything about it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quillory::server {

// Exit statuses: 0 after a stop by signal (or --help, --version), 1 when a dictionary or the
// configuration cannot be read, 2 for a command line that is wrong, 3 when an address cannot
// be listened on.
int RunQlserve(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quillory::server
