// A zero-initialised global with external linkage, so its name must be unique in the program.
int kiv_console_placeholder = 0;
