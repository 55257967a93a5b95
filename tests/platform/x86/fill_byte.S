# A repeated byte store: every byte becomes the state's low byte; the state is kept.
.intel_syntax noprefix
.text
    mov edi, [esp+4]
    mov ecx, [esp+8]
    mov edx, [esp+12]
    mov eax, [edx]
    rep stosb
    ret
