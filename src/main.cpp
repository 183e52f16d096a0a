/*
 * Hands the command line to main_entry() and returns its exit status.
 */
#include "app/koba.h"

int main(int argc, char** argv) { return koba::app::main_entry(argc, argv); }
