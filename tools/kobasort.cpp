/*
 * Hands the command line to sort_program_main and exits with its result.
 */
#include "exchange/sort_program.h"

int main(int argc, char** argv) { return koba::exchange::sort_program_main(argc, argv); }
