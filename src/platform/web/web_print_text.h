// A print job as the page shows it for the browser's print dialog: the lines as the printer
// would put them on paper, its control codes taken out, one text per printed page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pages of a printer stream (PCL or ESC/P), each as UTF-8 text with "\n" line ends: form
// feeds end pages, escape sequences are dropped whole, code page 437 glyphs become Unicode.
std::vector<std::string> printed_pages(std::string_view stream);

// "LPT1.pcl" for a stream in the laser printers' language, "LPT1.prn" for any other.
std::string printer_file_name(std::string_view stream);
