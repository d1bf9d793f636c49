// Placeholder: the search lands here.
#include "search/find.h"
SearchState search;
void reset_search() { search = SearchState{}; }
void FindText(bool) {}
void ShowSearchFailure() {}
uint8_t TagLength(std::string_view) { return 0; }
