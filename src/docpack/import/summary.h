// Warnings as a person reads them: one line for each kind of problem, with how many there are
// and the first places, in place of a line for each of hundreds of images or pieces of HTML.
#pragma once

#include <string>
#include <vector>

#include "docpack/source/source.h"

// The lines to show for `problems` (each without "docpack: "): a kind that occurs once as the
// problem itself, `label` before its message ("warning: "); a kind that occurs more often as
// "FILE: COUNT KIND (first at L:C, L:C, L:C)". Errors (no `label`) are told one by one, but for
// warnings that --strict made errors. With `every_one`, every problem on its own line.
// Kinds come in the order of their first problem.
std::vector<std::string> summarize_problems(const std::vector<SourceProblem>& problems,
                                            const std::string& file, const std::string& label,
                                            bool every_one);

// The kind of a problem: the name of its kind where the table knows it ("pieces of raw HTML
// left out"), else its message with what varies (quoted text, tags, numbers) taken out.
std::string problem_kind(const std::string& message);
