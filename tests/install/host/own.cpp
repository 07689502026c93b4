// One of the host's own libraries, named as one of the tree's targets once was.
int OWN_NAME() { return 0; }
