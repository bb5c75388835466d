// orvel-inspect render: one page of a document drawn by the reader's page
// renderer, written as PNG; orvel-inspect pages: every page of it, as the
// reader's pages fall for one page size.
#pragma once

// argv[2] is the document; the options follow. Returns the exit status.
int RunRender(int argc, char** argv);
int RunPages(int argc, char** argv);
