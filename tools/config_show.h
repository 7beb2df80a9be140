#pragma once

#include <string>
#include <string_view>

// What a configuration file holds, as `brinvale-config show` prints it: every
// field by its record name, colours also by name, texts with their colour
// codes, and what the door makes of a file that is short or long. The file's
// bytes are taken as they are; nothing here refuses a file.
std::string DescribeConfig(std::string_view fileName, std::string_view bytes);
