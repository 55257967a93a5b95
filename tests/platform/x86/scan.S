# repne scasb and repe cmpsb: state = index of the first byte equal to the state's low byte (or the
# length) | (the common prefix length of the two halves << 16).
.intel_syntax noprefix
.text
    mov edi, [esp+4]
    mov ecx, [esp+8]
    mov ebx, [esp+12]
    mov edx, ecx
    mov eax, [ebx]
    cld
    jecxz notfound
    repne scasb
    jne notfound
    mov eax, edx
    sub eax, ecx
    dec eax
    jmp halves
notfound:
    mov eax, edx
halves:
    mov esi, [esp+4]
    mov ecx, edx
    shr ecx, 1
    lea edi, [esi + ecx]
    mov ebp, ecx
    mov edx, ebp
    test ecx, ecx
    jz 3f
    repe cmpsb
    je 3f
    mov edx, ebp
    sub edx, ecx
    dec edx
3:  shl edx, 16
    or eax, edx
    mov [ebx], eax
    ret
