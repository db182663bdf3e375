/*
 * Passes the command line to main_entry and returns its result.
 */
#include "main/entry.hpp"

int main(int argc, char** argv) { return lumra::entry::main_entry(argc, argv); }
