// (to be written)
int ProgramEntry();
int main() { return ProgramEntry(); }
