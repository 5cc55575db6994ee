// The one source of the targets that make the shared precompiled headers
// (cmake/Tallyvane.cmake); the header is what they are built for.
int main()
{
    return 0;
}
