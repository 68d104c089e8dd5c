// (to be written)
int ProgramEntry() { return 0; }
