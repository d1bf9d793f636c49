// Run-program tags on the page: recognising them, the reader's choice, and the tag grammar.
#pragma once

#include <string>
#include <string_view>

void SelectRunTag();
