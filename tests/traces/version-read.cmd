0
version
