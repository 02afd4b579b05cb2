// The bare program the hand-over benchmark compares process starts with.
int main() { return 0; }
