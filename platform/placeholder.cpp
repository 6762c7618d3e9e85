// TEMPORARY: replaced by the emulated PC.
int kvnx_platform_placeholder;
