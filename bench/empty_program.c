/* The least a process start can cost here: a static program that does nothing. */
int main(void) { return 0; }
