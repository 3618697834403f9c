// The program of the link checks: each is linked with the whole of one game library and only the libraries
// below it, so a call into a folder above fails the link.
int main() {
    return 0;
}
