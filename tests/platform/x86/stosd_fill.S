# rep stosd both ways: the first n/8 dwords become the state (DF clear), the last n/8 dwords, written
# from the end down (DF set), its complement.
.intel_syntax noprefix
.text
    mov edx, [esp+4]
    mov ecx, [esp+8]
    mov ebx, [esp+12]
    mov eax, [ebx]
    shr ecx, 3
    mov esi, ecx
    mov edi, edx
    rep stosd
    mov ecx, esi
    mov edi, [esp+8]
    lea edi, [edx + edi - 4]
    not eax
    std
    rep stosd
    cld
    ret
